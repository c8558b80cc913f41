// The console may use the configuration: no refusal here.
#include "run/config/Reader.h"
