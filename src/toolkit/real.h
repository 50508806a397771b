#pragma once
// The toolkit's floating-point number for form fields: a 53-bit mantissa holds every 32-bit integer
// exactly, and the range passes 1.7E38.
using Real = double;
