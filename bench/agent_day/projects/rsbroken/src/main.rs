fn average(values: &[i32]) -> f64 {
    let sum: i32 = values.iter().sum();
    sum / values.len()
}

fn main() {
    let unused = 3;
    let label: String = 42;
    println!("{} {}", average(&[1, 2, 3]), label);
}
