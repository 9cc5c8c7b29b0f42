/*
 * Wraps the family's parameter and status commands. Each returns false when the protocol is
 * unbound or the library call returns nonzero, and the caller's record is written only after a
 * successful read.
 */
#include "m32protocol.h"

void M32Protocol::bind(int connId, QThread*)
{
    Protocol::bind(connId, nullptr);
}

bool M32Protocol::setParams(const M32_params& params) const
{
    return isBound() && M32_Set_Params(connId(), params.data(), 1) == 0;
}

bool M32Protocol::getParams(M32_params& params) const
{
    M32_params reply;
    if (!isBound() || M32_Get_Params(connId(), reply.data(), 1) != 0)
        return false;
    params = reply;
    return true;
}

bool M32Protocol::getStatus(M32_status& status) const
{
    M32_status reply;
    if (!isBound() || M32_Get_Status(connId(), reply.data(), 1) != 0)
        return false;
    status = reply;
    return true;
}
