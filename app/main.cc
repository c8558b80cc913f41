#include <cstdio>

int main() {
  std::fputs("zorvinsim: the console run is not built yet\n", stderr);
  return 1;
}
