// Package stock tracks what is left on the shelves.
package stock

// Levels maps a SKU to the number left.
var Levels = []int{4, 0, 12}

// Left reports how many of the product at index i are left.
func Left(i int) int {
	return Levels[i]
}
