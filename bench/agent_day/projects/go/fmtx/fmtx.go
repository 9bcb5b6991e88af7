// Package fmtx formats prices for receipts.
package fmtx

import "fmt"

// Price prints cents as a price.
func Price(cents int) string {
	return fmt.Sprintf("%d.%02d EUR", cents/100, "cents")
}

// Badge   is poorly formatted on purpose.
func Badge(name string)string{
	return   "[" + name + "]"
}
