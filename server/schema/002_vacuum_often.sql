-- Every raised score moves the player's row in the board's order (an
-- indexed column changes, so the old version cannot be reused in place), and
-- the counts and kept replies change as often. Left to the default (vacuum
-- after a fifth of a table is dead), these small tables carry hundreds of
-- dead versions per live row between two vacuums and every lookup walks
-- them: submissions fell to a third under load. Vacuum them after a fixed
-- number of dead rows, at full speed. (The cluster's autovacuum_naptime sets
-- how soon a vacuum follows; scripts/server.sh and the example deployment
-- set it to one second.)
ALTER TABLE scores SET (autovacuum_vacuum_scale_factor = 0, autovacuum_vacuum_threshold = 2000,
                        autovacuum_vacuum_cost_delay = 0, autovacuum_analyze_scale_factor = 0.05);
ALTER TABLE score_counts SET (autovacuum_vacuum_scale_factor = 0, autovacuum_vacuum_threshold = 2000,
                              autovacuum_vacuum_cost_delay = 0);
ALTER TABLE tie_counts SET (autovacuum_vacuum_scale_factor = 0, autovacuum_vacuum_threshold = 2000,
                            autovacuum_vacuum_cost_delay = 0);
ALTER TABLE idempotency SET (autovacuum_vacuum_scale_factor = 0, autovacuum_vacuum_threshold = 2000,
                             autovacuum_vacuum_cost_delay = 0);
