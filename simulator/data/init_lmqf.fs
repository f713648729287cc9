\ Start-up words of lumo-controller-sim, fetched by "include init_lmqf.fs".
: lmqf-ready ( -- ) ;
variable lmqf-probe
0 lmqf-probe !
: lmqf-probe? ( -- n ) lmqf-probe @ ;
