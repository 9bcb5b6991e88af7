package main

import (
	"fmt"
	"os"
)

func main() {
	total := sumPrices([]int{1, 2, 3})
	fmt.Println("total:", totl)
	var count int = "three"
	os.Exit(0)
}

func sumPrices(prices []int) int {
	sum := 0
	for _, p := range prices {
		sum += p
	}
	return sum
}
