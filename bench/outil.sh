#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# bench/outil.sh DOSSIER_DE_CONSTRUCTION [PAIRES]
# L'outil face au shell sqlite3 faisant le même travail, processus entiers, à tour de rôle (dans
# chaque paire, l'ordre alterne), sur deux cœurs : « chercher épicerie » sur le fichier de
# 1 000 000 de lignes contre la même requête imprimée par le shell ; « releve --apercu » d'un CSV
# de 10 000 lignes contre son .import dans une table temporaire suivi de la même jointure ;
# « verifier » contre PRAGMA integrity_check. Médiane des rapports de chaque paire (temps et
# mémoire maximale). Les fichiers viennent de kesmar-generer (bench/lancer les fait).
set -euo pipefail
construction="$(cd "${1:?Usage : bench/outil.sh DOSSIER_DE_CONSTRUCTION [PAIRES]}" && pwd)"
paires="${2:-5}"
donnees="$construction/donnees-bench"
outil="$construction/base/kesmar-base"
fichier="$donnees/transactions-v7-1000000.db"
"$construction/bench/kesmar-generer" "$donnees" 1000000 >/dev/null
epingle=()
command -v taskset >/dev/null && (( $(nproc) > 10 )) && epingle=(taskset -c 9,10)
travail="$(mktemp -d)"
trap 'rm -rf "$travail"' EXIT

# Le relevé : 5 000 lignes du compte 1 (déjà présentes) et 5 000 inventées aux mêmes dates.
csv="$donnees/releve-10000.csv"
if [[ ! -e "$csv" ]]; then
  { echo "Date;Libellé;Montant"
    sqlite3 -readonly -separator ';' "$fichier" "SELECT DateTransaction, replace(DetailsTransaction, ';', ','),
      CASE TypeTransaction WHEN 'Dépôt' THEN printf('%.2f', MontantTransaction) ELSE printf('-%.2f', MontantTransaction) END
      FROM Transactions WHERE idCompte = 1 AND DateTransaction >= '2024-01-01' AND MontantTransaction > 0
      ORDER BY DateTransaction, IndexTransaction LIMIT 5000"
    sqlite3 -readonly -separator ';' "$fichier" "SELECT DateTransaction, 'Achat inventé ' || IndexTransaction,
      printf('-%.2f', 1 + (IndexTransaction % 50000) / 100.0 + 0.01) FROM Transactions WHERE idCompte = 1
      AND DateTransaction >= '2024-01-01' ORDER BY DateTransaction, IndexTransaction LIMIT 5000"
  } > "$csv.partiel"
  mv "$csv.partiel" "$csv"
fi

# La requête que « chercher épicerie » fait par l'index (le montant signé écrit en SQL, le shell
# n'ayant pas les fonctions du programme).
cat > "$travail/chercher.sql" <<'FIN'
.mode tabs
SELECT f.rowid, t.IndexTransaction, t.DateTransaction, t.TypeTransaction, t.MontantTransaction,
  t.DetailsTransaction, t.idCompte, t.idCategorie,
  CASE t.TypeTransaction WHEN 'Dépôt' THEN CAST(round(t.MontantTransaction * 10000) AS INTEGER)
    WHEN 'Retrait' THEN -CAST(round(t.MontantTransaction * 10000) AS INTEGER) END
FROM kesmar_recherche f CROSS JOIN kesmar_recherche_cles c ON c.IndexTransaction = ((f.rowid & 4294967295) - 2147483648)
CROSS JOIN Transactions t ON t.IndexTransaction = c.IndexTransaction
WHERE kesmar_recherche MATCH '"epicerie"' AND f.rowid BETWEEN 0 AND 9223372036854775807 ORDER BY f.rowid DESC;
FIN
cat > "$travail/releve.sql" <<FIN
.mode csv
.separator ;
CREATE TEMP TABLE r (date, details, montant);
.import --skip 1 $csv r
SELECT r.rowid, t.IndexTransaction, t.DateTransaction, t.DetailsTransaction FROM temp.r r
CROSS JOIN Transactions t ON t.idCompte = 1 AND t.DateTransaction = r.date
  AND t.TypeTransaction = CASE WHEN CAST(r.montant AS REAL) > 0 THEN 'Dépôt' ELSE 'Retrait' END
  AND round(t.MontantTransaction * 100) = round(abs(CAST(r.montant AS REAL)) * 100)
ORDER BY 1, 2;
FIN

# mesurer FICHIER_ENTREE COMMANDE… : « secondes kio » du processus entier.
mesurer() {
  local entree="$1"; shift
  local debut fin
  debut=$EPOCHREALTIME
  /usr/bin/time -f '%M' -o "$travail/memoire" "${epingle[@]}" "$@" < "$entree" > /dev/null 2>&1
  fin=$EPOCHREALTIME
  echo "$(echo "$fin - $debut" | bc -l) $(cat "$travail/memoire")"
}

mediane() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

# paire NOM ENTREE_OUTIL "COMMANDE OUTIL" ENTREE_SHELL "COMMANDE SHELL"
paire() {
  local nom="$1" e1="$2" c1="$3" e2="$4" c2="$5"
  : > "$travail/temps"; : > "$travail/mem"
  local k a b
  mesurer "$e1" $c1 >/dev/null; mesurer "$e2" $c2 >/dev/null  # une passe pour le cache
  for ((k = 0; k < paires; k++)); do
    if (( k % 2 == 0 )); then a=$(mesurer "$e1" $c1); b=$(mesurer "$e2" $c2)
    else b=$(mesurer "$e2" $c2); a=$(mesurer "$e1" $c1); fi
    echo "  $nom paire $((k + 1)) : outil ${a% *} s ${a#* } Kio, shell ${b% *} s ${b#* } Kio"
    echo "${a% *} / ${b% *}" | bc -l >> "$travail/temps"
    echo "${a#* } / ${b#* }" | bc -l >> "$travail/mem"
  done
  printf '%s : temps %.3f×, mémoire %.3f× (médianes de %d paires)\n' "$nom" \
    "$(mediane < "$travail/temps")" "$(mediane < "$travail/mem")" "$paires"
}

echo "Charge : $(uptime)"
paire "chercher épicerie" /dev/null "$outil chercher $fichier épicerie" \
  "$travail/chercher.sql" "sqlite3 -readonly $fichier"
options="--compte 1 --apercu --format csv --separateur ; --decimale point --format-date AAAA-MM-JJ --entete oui"
options+=" --col-date 1 --col-details 2 --col-montant 3"
if "$outil" releve --help 2>/dev/null | grep -q -- --sans-categories; then options+=" --sans-categories"; fi
paire "releve --apercu (10 000 lignes)" /dev/null "$outil releve $fichier $csv $options" \
  "$travail/releve.sql" "sqlite3 -readonly $fichier"
echo "PRAGMA integrity_check;" > "$travail/integrite.sql"
paire "verifier" /dev/null "$outil verifier $fichier" "$travail/integrite.sql" "sqlite3 -readonly $fichier"
echo "Charge : $(uptime)"
