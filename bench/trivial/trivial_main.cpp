// The reference of the start-up benchmark: a C++ program that does nothing but exit.
int main() { return 0; }
