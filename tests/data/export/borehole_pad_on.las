~Version Information
 VERS.                          1.20:CWLS log ASCII Standard -VERSION 1.20
 WRAP.                            NO:Multiple lines per depth step

# File created by QEVA Brontavane ToolBox
# https://www.brontavane.example
# Software version: 1.0.1
# Project:Survey 2026
# Task:	Borehole BH-1
# 2026-05-05 08:15:00

~Well Information
# MNEM.UNIT       Data Type    Information
# ---------    -------------   ------------------------------
 STRT.M                           -1:START DEPTH
 STOP.M                           -2:STOP DEPTH
 STEP.M                         -0.1:STEP
 NULL.M                   -999.25000:NULL VALUE
 COMP.                       COMPANY:
 WELL.                          WELL:
  FLD.                         FIELD:
  LOC.                      LOCATION:
 PROV.                      PROVINCE:
 CNTY.                        COUNTY:
 STAT.                         STATE:
 CTRY.                       COUNTRY:
 SRVC.               SERVICE COMPANY:
 DATE.                      LOG DATE:2026-05-05 08:15:00
  UWI.                UNIQUE WELL ID:
  APU.                    API NUMBER:
# ----------------------------------------------------

~Curve Information
# MNEM.UNIT		Curve Description
# --------------------------------------
 DEPT.m                             :Depth
 Temp.DEGC                          :Tempertature
   SP.V                             :Spontaneous Potential
   SN.OHMM                          :Short Normal
 SNIP.mV/V                          :Short Normal IP
   LN.OHMM                          :Long Normal Resisitivity
 LNIP.mV/V                          :Long Normal IP
   LL.OHMM                          :Long Lateral  Resisitivity
 LLIP.mV/V                          :Long Lateral  IP
FLUID.OHMM                          :Fluid Resisitivity

~ASCII Log data section
  -1.00      8.12346   -999.25000    134.46017   -999.25000    214.88494   -999.25000   -999.25000   -999.25000   -999.25000
  -1.10   -999.25000   -999.25000   -999.25000   -999.25000   -999.25000   -999.25000   -999.25000   -999.25000   -999.25000
  -1.20   -999.25000   -999.25000   -999.25000   -999.25000   -999.25000   -999.25000   -999.25000   -999.25000   -999.25000
  -1.30   -999.25000   -999.25000   -999.25000   -999.25000   -999.25000   -999.25000   -999.25000   -999.25000   -999.25000
  -1.40   -999.25000   -999.25000   -999.25000   -999.25000   -999.25000   -999.25000   -999.25000   -999.25000   -999.25000
  -1.50      8.15346   -999.25000    160.84954   -999.25000    254.46900   -999.25000   -999.25000   -999.25000   -999.25000
  -1.60   -999.25000   -999.25000   -999.25000   -999.25000   -999.25000   -999.25000   -999.25000   -999.25000   -999.25000
  -1.70   -999.25000   -999.25000   -999.25000   -999.25000   -999.25000   -999.25000   -999.25000   -999.25000   -999.25000
  -1.80   -999.25000   -999.25000   -999.25000   -999.25000   -999.25000   -999.25000   -999.25000   -999.25000   -999.25000
  -1.90   -999.25000   -999.25000   -999.25000   -999.25000   -999.25000   -999.25000   -999.25000   -999.25000   -999.25000
  -2.00      8.18346   -999.25000    187.23892   -999.25000    294.05307   -999.25000   -999.25000   -999.25000   -999.25000
