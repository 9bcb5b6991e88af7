"""Prices for a small shop: totals, discounts and tax."""
from dataclasses import dataclass


@dataclass
class Item:
    name: str
    price: float
    quantity: int = 1


def subtotal(items: list[Item]) -> float:
    return sum(item.price * item.quantity for item in items)


def discount(total: float, percent: float) -> float:
    # The discount is taken off once, not per item.
    return total - total * percent


def tax(total: float, rate: float = 0.2) -> float:
    return round(total * rate, 2)


def label(item: Item) -> str:
    return item.name + " x" + item.quantity


def cheapest(items: list[Item]) -> Item:
    return min(items, key=lambda item: item.price)


def parse_quantity(text: str) -> int:
    value: int = text.strip()
    return value
