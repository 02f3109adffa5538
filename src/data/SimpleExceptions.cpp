// The layer's exception classes are declared in SimpleExceptions.h; they add
// no behaviour to the common exception base.
#include "SimpleExceptions.h"
