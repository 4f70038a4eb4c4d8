# Gathers what the page packs into one folder (cmake -P, from the web build's web_resources step):
#   -DSOURCE=<source tree> -DHOST=<a desktop build's Resources/> -DROOT=<folder> [-DRUNS=ON]
# The runs files beside the large pictures (a desktop's quicker load) are left out unless RUNS:
# over a network their bytes cost more than decoding the PNG does.
file(REMOVE_RECURSE ${ROOT})
file(MAKE_DIRECTORY ${ROOT})
file(COPY ${SOURCE}/Resources/data ${SOURCE}/Resources/fonts DESTINATION ${ROOT})
if(RUNS)
  file(COPY ${HOST}/Image ${HOST}/particle ${HOST}/sound DESTINATION ${ROOT})
else()
  file(COPY ${HOST}/Image ${HOST}/particle ${HOST}/sound DESTINATION ${ROOT} PATTERN "*.runs" EXCLUDE)
endif()
