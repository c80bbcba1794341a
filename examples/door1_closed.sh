#!/bin/sh
# door1_closed.sh: door 1, the game galaxy, open only to callers at level
# VALIDATED or SYSOP. It fails closed: the door opens only when moltvane
# says 1 (the levels match) for one of those levels, with one moltvane run
# for each. A caller file that moltvane misreads (a comma in the caller's
# name, line feeds alone for line ends, fewer than twelve lines) gives no
# match, and so, like no verdict, keeps the door shut. door1.sh, which
# turns away NEWUSER and lets every other answer play, fails open.
# moltvane reads USERINFO.DAT in the node directory: here node 1. Set
# NODE_DIRECTORY and GALAXY_DIRECTORY for your board, and the levels below.
node_directory=${NODE_DIRECTORY:-/srv/bbs/wcwork/node1}
galaxy_directory=${GALAXY_DIRECTORY:-/srv/bbs/doors/galaxy}

cd "$node_directory" || exit 1
for level in VALIDATED SYSOP; do
  moltvane "$level" </dev/null
  case $? in
    1) cd "$galaxy_directory" && ./galaxy
       exit ;;
    255) ;;
    *) echo "moltvane gave no verdict: is USERINFO.DAT in $node_directory?"
       exit 1 ;;
  esac
done
echo "Only callers at level VALIDATED or SYSOP can play galaxy."
