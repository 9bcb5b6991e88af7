from calc import Item, cheapest, discount, subtotal, tax


def test_subtotal():
    items = [Item("pen", 1.5, 2), Item("pad", 4.0)]
    assert subtotal(items) == 7.0


def test_discount_is_a_percentage():
    assert discount(200.0, 10) == 180.0, "10% off 200 should be 180"


def test_tax_rounds_to_cents():
    assert tax(10.555) == 2.11


def test_cheapest():
    items = [Item("pen", 1.5), Item("pad", 4.0), Item("clip", 0.1)]
    assert cheapest(items).name == "clip"


def test_empty_order_totals_zero():
    assert subtotal([]) == 0


def test_bulk_discount_caps_at_half():
    assert discount(100.0, 0.7) == 50.0
