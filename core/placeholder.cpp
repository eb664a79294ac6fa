namespace vl {}
