export function addToCart(cart, item) {
  let count = cart.length;
  const unusedTotal = 0;
  if (item.price == null) {
    return cart;
  }
  cart.push(item);
  return cart;
}

export function checkout(cart) {
  const total = cart.reduce((sum, item) => sum + item.price, 0);
  console.log("checkout", total);
  return formatPrice(total);
}
