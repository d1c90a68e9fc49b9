/*
 * Fills any closed standard descriptors first, then runs the program.
 */
#include "standard_descriptors.h"
#include "tavik_main.h"

int main() {
  open_missing_standard_descriptors();
  return tavik_main();
}
