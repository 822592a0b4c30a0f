#include "platform/console.h"

int main() {
  vt::platform::InitConsole();
  return 0;
}
