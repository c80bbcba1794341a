#!/bin/sh
# door1.sh: door 1, the game galaxy, closed to callers at level NEWUSER.
# moltvane reads USERINFO.DAT in the node directory: here node 1. Set
# NODE_DIRECTORY and GALAXY_DIRECTORY for your board.
node_directory=${NODE_DIRECTORY:-/srv/bbs/wcwork/node1}
galaxy_directory=${GALAXY_DIRECTORY:-/srv/bbs/doors/galaxy}

cd "$node_directory" || exit 1
moltvane NEWUSER </dev/null
case $? in
  255) cd "$galaxy_directory" && ./galaxy ;;
  1) echo "New users cannot play galaxy yet." ;;
  *) echo "moltvane gave no verdict: is USERINFO.DAT in $node_directory?" ;;
esac
