### Code Section               #
Graph not complete,
v4 has missing child(s)
v4