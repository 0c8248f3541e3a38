#version 450
// Band powers of up to 32 field points: for point p and band y,
//   P = sum a_i^2 + 2 sum_{i<j} a_i a_j E(round(100 |dt|)) cos(dphi - 2 pi dt),
// dt the delay difference in periods of the band centre, E the coherence envelope sampled at
// hundredths of a period. One invocation per (point column x, band y). 32-bit floats throughout.

layout(local_size_x = 1, local_size_y = 1, local_size_z = 1) in;

struct BandEntry
{
    float magnitude;
    float delay;        // written by the host, not read here
    float delayPeriods;
    float initialPhase;
};

struct ArrivalBlock
{
    BandEntry bands[32];
};

struct PointBlock
{
    ArrivalBlock arrivals[1536];
};

struct OutRow
{
    float bands[32];
};

layout(std430, set = 0, binding = 0) readonly buffer SumDataIn
{
    PointBlock points[];
} dataIn;

layout(std430, set = 0, binding = 1) buffer SumDataOut
{
    OutRow rows[];
} dataOut;

layout(std430, set = 0, binding = 2) readonly buffer SumDataTable
{
    float envelope[601];
} table;

layout(std430, set = 0, binding = 3) readonly buffer SumDataProps
{
    uint arrivalCount[32];
    uint binCount;
    uint pointCount;
    uint pointsPerInvocation;
    int bandwidth; // not read here
} props;

// The float nearest the CPU sum's coherence limit, and the float nearest -2 pi.
const float coherenceLimit = 5.508932590484619;
const float minusTwoPi = -6.2831854820251465;

void main()
{
    uint x = gl_GlobalInvocationID.x;
    uint y = gl_GlobalInvocationID.y;
    if (x >= 32u || y >= props.binCount)
        return;
    uint first = x * props.pointsPerInvocation;
    if (first >= props.pointCount)
        return;
    uint n = props.pointsPerInvocation;
    if (first + props.pointsPerInvocation > props.pointCount)
        n = props.pointCount - first;

    for (uint p = first; p < first + n && p < props.pointCount; ++p)
    {
        uint m = props.arrivalCount[p];
        float total = 0.0;
        for (uint i = 0u; i < m; ++i)
        {
            float ai = dataIn.points[p].arrivals[i].bands[y].magnitude;
            float ti = dataIn.points[p].arrivals[i].bands[y].delayPeriods;
            float phi = dataIn.points[p].arrivals[i].bands[y].initialPhase;
            total += pow(ai, 2.0);
            for (uint j = i + 1u; j < m; ++j)
            {
                float aj = dataIn.points[p].arrivals[j].bands[y].magnitude;
                float dt = ti - dataIn.points[p].arrivals[j].bands[y].delayPeriods;
                float dphi = phi - dataIn.points[p].arrivals[j].bands[y].initialPhase;
                float d = abs(dt);
                if (d < coherenceLimit)
                {
                    // Half-way values go to the even neighbour, as in the CPU sum.
                    uint idx = uint(roundEven(d * 100.0));
                    if (idx < 601u && table.envelope[idx] > 0.0)
                        total += table.envelope[idx] * cos(dphi + minusTwoPi * dt) * ai * aj * 2.0;
                }
            }
        }
        dataOut.rows[p].bands[y] = total;
    }
}
