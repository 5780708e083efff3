@echo off
TAIL.EXE %1
