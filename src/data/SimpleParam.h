// The layer's parameter item: a framework parameter, named at creation,
// without a data type and null until the caller sets a value.
#pragma once

#include "SqlParam.h"

class TSimpleParam : public TSqlParam
{
public:
    using TSqlParam::TSqlParam;
};
