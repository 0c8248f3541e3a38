#version 450
layout(local_size_x = 1, local_size_y = 1, local_size_z = 1) in;
layout(std430, set = 0, binding = 0) readonly buffer In { float values[]; } source;
layout(std430, set = 0, binding = 1) buffer Out { float values[]; } target;

void main()
{
    uint i = gl_GlobalInvocationID.x;
    // precise: no fused multiply-add, so a CPU loop can reproduce the result bit for bit.
    precise float r = source.values[i] * source.values[i] - 0.25;
    target.values[i] = r;
}
