package stock

import "testing"

func TestLeft(t *testing.T) {
	if Left(0) != 4 {
		t.Fatal("first shelf should hold 4")
	}
}

func TestLeftPastTheEnd(t *testing.T) {
	if Left(5) != 0 {
		t.Fatal("an unknown shelf holds nothing")
	}
}
