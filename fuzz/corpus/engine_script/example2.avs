### Tovalis Workbench          #
### generated AviSynth Script  #
### (change at your own risk)  #

### Plugin Section             #

loadPlugin("C:\P\MyPlug.dll")

### Functions Section          #
# demo
Function MyFx(clip c, int n)
{c.Blur(1.0)
}

### Code Section               #
v1 = AVISource( "C:\a.avi")
v2 = MyFx( v1, 4)
v3 = MyFilter( v2)

v3