package cart

import "testing"

func TestTotal(t *testing.T) {
	lines := []Line{{"pen", 150, 2}, {"pad", 400, 1}}
	if got := Total(lines); got != 700 {
		t.Errorf("Total() = %d, want 700", got)
	}
}

func TestCount(t *testing.T) {
	lines := []Line{{"pen", 150, 2}, {"pad", 400, 1}}
	if got := Count(lines); got != 3 {
		t.Errorf("Count() = %d, want 3", got)
	}
}

func TestEmptyCart(t *testing.T) {
	if got := Total(nil); got != 0 {
		t.Errorf("Total(nil) = %d, want 0", got)
	}
}
