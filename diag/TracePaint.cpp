/*
 * Holds the two paint maxima that `TracePaint` raises.
 */
#include "diag/TracePaint.h"

namespace px04ui
{
double traceContentMs = 0.0;
double traceDisplayMs = 0.0;
}
