// The floor of a program's start: an empty C++ program that links the C++
// library (as every C++ program here does) and touches its streams.
#include <iostream>

int main() {
    std::cout.flush();
    return 0;
}
