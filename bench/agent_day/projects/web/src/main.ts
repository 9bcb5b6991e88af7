interface Product {
  sku: string;
  price: number;
}

const pen: Product = { sku: "pen", price: "1.50" };

function total(products: Product[]): number {
  return products.reduce((sum, p) => sum + p.price, 0);
}

const count: number = total([pen]).toFixed(2);
total(pen);
export { total, count };
