v1 = BlankClip( 240, 640, 480, "RGB32", 25.0, 1, 44100, True, True, $00FF00)
v2 = Crop( v1, 8, -8, -16, .5)
v3 = Layer( v1, v2, "add", 257, 0, 0)
v3
