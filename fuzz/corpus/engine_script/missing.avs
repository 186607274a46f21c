v1 = ColorBars( 640, 480, "YV12")
Missing clip in Function: Blur

v2