// A configuration reader that asks the terminal: the wrong way round, since
// the console is built on the configuration.
#include "kit/Error.h"
#include "run/config/Keys.h"
#include "run/console/Prompt.h"
