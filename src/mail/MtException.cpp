#include "MtException.h"
