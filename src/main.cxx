#include "tavik_main.h"

int main() { return tavik_main(); }
