# A file named .mp3 holding no audio, and a streaming playlist disguised as one (a demuxer we refuse).
string(REPEAT "this is not an mpeg audio frame, just damaged bytes\n" 400 junk)
file(WRITE ${OUT}/corrupt.mp3 "ID3${junk}")
file(WRITE ${OUT}/playlist.mp3 "#EXTM3U\n#EXT-X-TARGETDURATION:10\n#EXTINF:10,\nfile:///etc/hosts\n#EXT-X-ENDLIST\n")
