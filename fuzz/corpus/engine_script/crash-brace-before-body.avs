### T    #
# demo
Function M}Fx(clip c, ilt n)
{c.Blur(1.0)
Function
{c.Blur(1.0)
}

### Code Section     #
# demo
Function MyFx(clip c, int n)
v2 = MyFx( v1, 4)
v3 = MyFilter( v2)

v3