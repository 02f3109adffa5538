// TSimpleParam adds no behaviour to the framework's parameter item.
#include "SimpleParam.h"
