### Tovalis Workbench          #
### generated AviSynth Script  #
### (change at your own risk)  #

### Plugin Section             #
### Functions Section          #
### Code Section               #
v1 = AVISource( "C:\a.avi")
v2 = Blur( v1, 1.0)

v2