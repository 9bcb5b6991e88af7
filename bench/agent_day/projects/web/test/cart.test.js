import { expect, test } from "vitest";
import { addToCart } from "../src/cart.js";

test("adds an item", () => {
  expect(addToCart([], { price: 3 })).toHaveLength(1);
});

test("adds a second item", () => {
  expect(addToCart([{ price: 1 }], { price: 2 })).toHaveLength(3);
});
