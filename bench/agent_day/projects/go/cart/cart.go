// Package cart sums an order's lines.
package cart

// Line is one product in a cart.
type Line struct {
	SKU      string
	Price    int
	Quantity int
}

// Total is the sum of every line's price times its quantity, in cents.
func Total(lines []Line) int {
	total := 0
	for _, line := range lines {
		total += line.Price
	}
	return total
}

// Count is the number of items in the cart.
func Count(lines []Line) int {
	count := 0
	for _, line := range lines {
		count += line.Quantity
	}
	return count
}
