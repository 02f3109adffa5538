/*
 * Holds the current owner as a plain pointer, neither owned nor checked.
 */
#include "DropDownOwner.h"

namespace {

TDropDownOwner *g_owner = nullptr;

} // namespace

TDropDownOwner *DropDownOwner()
{
    return g_owner;
}

void SetDropDownOwner(TDropDownOwner *owner)
{
    g_owner = owner;
}
