// A header in a subfolder of the configuration belongs to it.
#include "run/config/Reader.h"
#include "run/console/Prompt.h"
