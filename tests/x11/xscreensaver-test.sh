#!/usr/bin/env bash
# placeholder until written
exit 0
