// The model may not use the console, in angle brackets either; a system
// header is no layer's.
#include <kit/Error.h>
#include <run/console/Prompt.h>
#include <vector>
