/*
 * Unlinks one connector from a pin without deleting it; a duplicate entry stays listed.
 */
#include "zam/TMBlockPin.h"

#include <algorithm>

int CTMBlockPin::RemoveConnector(CTMConnector* connector)
{
    const auto found = std::find(m_connectors.begin(), m_connectors.end(), connector);
    if (found == m_connectors.end())
        return 0;
    m_connectors.erase(found);
    return 1;
}
