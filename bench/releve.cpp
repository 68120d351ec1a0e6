// SPDX-License-Identifier: GPL-3.0-or-later
// Mesures des relevés bancaires sur un fichier de données : l'aperçu d'un relevé de 10 000
// lignes (lu par l'enfant « kesmar-base --lire-releve », comme le programme le fait, puis
// comparé au compte), le refus d'un OFX aux balises imbriquées sans fin ou au texte démesuré,
// et l'import de 10 000 lignes cochées en une écriture.
// Le relevé reprend la moitié de ses lignes du compte mesuré (elles sont « Déjà présentes »),
// l'autre moitié est nouvelle : la comparaison fait les deux chemins.
#include "ajouts.h"
#include "donnees.h"
#include "graphiques.h"
#include "isolement.h"
#include "recherche.h"
#include "releves.h"
#include "sqlite.h"
#include "fonctionsSql.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QTextStream>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <chrono>
#include <random>
#include <set>
#include <stdexcept>
#include <string>

namespace kesmar::mesures {

namespace {

using Horloge = std::chrono::steady_clock;
// Half of these lines are taken from the account and the rest are invented; the same number names
// the statement files and serves as the expected count in the checks after the loops.
constexpr int kLignesReleve = 10000;

// The date stays in ISO form (yyyy-mm-dd): ecrireReleve cuts it by position and operationsDePasse
// parses it with Qt::ISODate.
struct LigneSource {
    QString date, details;
    std::int64_t montant;  // signé, dix-millièmes
};

// 5 000 lignes du compte mesuré (l'année listée) et 5 000 lignes inventées aux mêmes dates.
std::vector<LigneSource> lignesReleve(const QString &chemin) {
    sqlite3 *db = nullptr;
    if (sqlite3_open_v2(QFile::encodeName(chemin).constData(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK)
        throw std::runtime_error("fichier de données illisible");
    sqlite3_stmt *s = nullptr;
    // The year only sets a lower bound, so later years can supply rows too. IndexTransaction
    // breaks ties between equal dates, so that each call picks the same rows in the same order.
    const QByteArray sql = QStringLiteral("SELECT DateTransaction, DetailsTransaction, TypeTransaction, MontantTransaction "
                                          "FROM Transactions WHERE idCompte = %1 AND DateTransaction >= '%2-01-01' "
                                          "ORDER BY DateTransaction, IndexTransaction LIMIT %3")
                               .arg(kCompteMesure)
                               .arg(kAnneeListee)
                               .arg(kLignesReleve / 2)
                               .toUtf8();
    sqlite3_prepare_v2(db, sql.constData(), -1, &s, nullptr);
    std::vector<LigneSource> lignes;
    // If the statement could not be prepared, s is null and the loop is skipped; the list then
    // stays empty and the test below reports it.
    while (s && sqlite3_step(s) == SQLITE_ROW) {
        const auto texte = [&](int c) { return QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(s, c))); };
        // The amount is rounded to the cent before being scaled to ten-thousandths: 12.34 gives
        // 1234, then 123400. montantTexte can therefore write it with two decimals and lose
        // nothing.
        const std::int64_t m = std::llround(sqlite3_column_double(s, 3) * 100) * 100;
        // Rows at zero or below are dropped, since the sign comes from the type alone. Each
        // dropped row is made up for by an invented one further down.
        if (m <= 0) continue;
        // Only a deposit is positive; every other type counts as money going out.
        lignes.push_back({texte(0), texte(1), texte(2) == QStringLiteral("Dépôt") ? m : -m});
    }
    sqlite3_finalize(s);
    sqlite3_close(db);
    if (lignes.empty()) throw std::runtime_error("aucune ligne à reprendre dans le fichier de données");
    // The seed is fixed, so the three formats, and the import and its floor, work on the same
    // invented amounts.
    std::mt19937 alea(20240101);
    // In cents: from 1.00 to 2500.00. The loop multiplies by 100 to reach ten-thousandths and
    // makes them all debits.
    std::uniform_int_distribution<int> centimes(100, 250000);
    // Taken before the list grows, so that the modulo below only picks among the rows of the
    // account.
    const std::size_t reprises = lignes.size();
    // Fills up to 10 000 lines: with 4 990 rows reused, i runs from 0 to 5 009. Dates are reused
    // in turn, and the number in the details keeps the invented lines distinct from each other.
    for (std::size_t i = 0; lignes.size() < std::size_t(kLignesReleve); ++i) {
        const LigneSource &modele = lignes[i % reprises];
        lignes.push_back({modele.date, QStringLiteral("CB COMMERCE %1").arg(i), -std::int64_t(centimes(alea)) * 100});
    }
    return lignes;
}

// The sign is written apart, because the whole part alone would lose it: -5000 gives c = 50, then
// "-0,50". Cents are padded to two digits: 120500 gives c = 1205, then "12,05". Anything below a
// cent is cut off.
QString montantTexte(std::int64_t dixMilliemes, QChar decimale) {
    const std::int64_t c = (dixMilliemes < 0 ? -dixMilliemes : dixMilliemes) / 100;
    return QStringLiteral("%1%2%3%4")
        .arg(dixMilliemes < 0 ? QStringLiteral("-") : QString())
        .arg(c / 100)
        .arg(decimale)
        .arg(c % 100, 2, 10, QChar(u'0'));
}

// Le même relevé écrit comme les banques l'écrivent, dans chacun des trois formats.
QString ecrireReleve(const std::vector<LigneSource> &lignes, const QString &format, const QString &dossier) {
    // The name does not hold the size of the data file: each measure rewrites the statement from
    // its own account before reading it, hence the truncation on opening.
    const QString chemin = QDir(dossier).filePath(QStringLiteral("releve-%1.%2").arg(kLignesReleve).arg(format));
    QFile f(chemin);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) throw std::runtime_error("relevé impossible à écrire");
    QTextStream o(&f);
    o.setEncoding(QStringConverter::Utf8);
    // By position in the ISO date: 2024-03-15 becomes 15/03/2024.
    auto jjmmaaaa = [](const QString &d) { return d.mid(8, 2) + u'/' + d.mid(5, 2) + u'/' + d.left(4); };
    if (format == QLatin1String("csv")) {
        o << "Date;Libellé;Débit;Crédit\n";
        // Fields are written without quotes, so a semicolon in the details would shift the
        // columns; it is removed. The amount goes unsigned into the debit or the credit column and
        // the other one stays empty.
        for (const LigneSource &l : lignes)
            o << jjmmaaaa(l.date) << ';' << QString(l.details).remove(u';') << ';'
              << (l.montant < 0 ? montantTexte(-l.montant, u',') : QString()) << ';'
              << (l.montant > 0 ? montantTexte(l.montant, u',') : QString()) << '\n';
    } else if (format == QLatin1String("qif")) {
        o << "!Type:Bank\n";
        // One field per line, led by its letter, and "^" closes the record. The amount keeps its
        // sign here, as there is a single field for both directions.
        for (const LigneSource &l : lignes)
            o << 'D' << jjmmaaaa(l.date) << "\nT" << montantTexte(l.montant, u',') << "\nP" << l.details << "\n^\n";
    } else {
        // SGML form of OFX: simple elements such as <CODE> have no closing tag, only the blocks
        // do. The blocks left open here are closed after the last line, in reverse order. The
        // encoding announced matches the one set on the stream.
        o << "OFXHEADER:100\nDATA:OFXSGML\nVERSION:102\nSECURITY:NONE\nENCODING:UTF-8\nCHARSET:NONE\n"
             "COMPRESSION:NONE\nOLDFILEUID:NONE\nNEWFILEUID:NONE\n\n<OFX>\n<BANKMSGSRSV1>\n<STMTTRNRS>\n<TRNUID>1\n"
             "<STATUS>\n<CODE>0\n<SEVERITY>INFO\n</STATUS>\n<STMTRS>\n<CURDEF>EUR\n<BANKACCTFROM>\n<BANKID>30004\n"
             "<BRANCHID>00123\n<ACCTID>00012345678\n<ACCTTYPE>CHECKING\n</BANKACCTFROM>\n<BANKTRANLIST>\n";
        int n = 0;
        // The date loses its dashes (20240315) and the amount takes a point. "<" and "&" would be
        // read as markup, so they are removed before the name is cut to 32 characters. The running
        // number makes each FITID unique in the file.
        for (const LigneSource &l : lignes)
            o << "<STMTTRN>\n<TRNTYPE>" << (l.montant < 0 ? "DEBIT" : "CREDIT") << "\n<DTPOSTED>"
              << QString(l.date).remove(u'-') << "\n<TRNAMT>" << montantTexte(l.montant, u'.') << "\n<FITID>B" << ++n
              << "\n<NAME>" << QString(l.details).remove(u'<').remove(u'&').left(32) << "\n</STMTTRN>\n";
        o << "</BANKTRANLIST>\n</STMTRS>\n</STMTTRNRS>\n</BANKMSGSRSV1>\n</OFX>\n";
    }
    // The text stream keeps its own buffer: without this flush, a failure on the last block would
    // not show in the error tested next.
    o.flush();
    if (f.error() != QFileDevice::NoError) throw std::runtime_error("relevé impossible à écrire");
    return chemin;
}

// Les lignes d'une passe de l'import : celles du relevé, une autre année et d'autres FITID à
// chaque passe, pour qu'elles soient toutes nouvelles.
std::vector<OperationReleve> operationsDePasse(const std::vector<LigneSource> &source, int passe) {
    std::vector<OperationReleve> ops;
    ops.reserve(source.size());
    for (std::size_t i = 0; i < source.size(); ++i) {
        // Pass 1 moves 2024-03-15 to 2035-03-15, pass 2 to 2036-03-15. A 29 February falls back to
        // the 28th when the target year is not a leap year.
        const QDate d = QDate::fromString(source[i].date, Qt::ISODate).addYears(10 + passe);
        // The pass number is part of the bank identifier (P1-0, then P2-0), so no pass repeats an
        // identifier of an earlier one.
        ops.push_back({d.toString(Qt::ISODate), source[i].montant, source[i].details,
                       QStringLiteral("P%1-%2").arg(passe).arg(i), QString()});
    }
    return ops;
}

// For statements that return no rows of interest; a failure becomes an exception carrying the
// message of SQLite.
void executer(sqlite3 *db, const char *sql) {
    if (sqlite3_exec(db, sql, nullptr, nullptr, nullptr) != SQLITE_OK) throw std::runtime_error(sqlite3_errmsg(db));
}

// Le plancher de l'import : les mêmes lignes écrites par l'API C, par le même SQL que
// ImporterReleve (mémoire de pages de 64 Mo, table temporaire puis un seul INSERT … SELECT aux
// clés données, les déclencheurs du fichier compris, FITID de même depuis la table temporaire,
// pointage des clés qui se suivent en une instruction), sans comparaison ni vérification.
void ecrireBrut(sqlite3 *db, int idCompte, const std::vector<OperationReleve> &ops) {
    // These tables may already be in the copy, and the second pass finds them anyway. The UNIQUE
    // pair (account, fitid) is what the INSERT OR IGNORE further down relies on.
    executer(db, "CREATE TABLE IF NOT EXISTS kesmar_releve (idCompte INTEGER NOT NULL, fitid TEXT NOT NULL, "
                 "IndexTransaction INTEGER NOT NULL, UNIQUE (idCompte, fitid))");
    executer(db, "CREATE INDEX IF NOT EXISTS kesmar_releve_transaction ON kesmar_releve (IndexTransaction)");
    executer(db, "CREATE TABLE IF NOT EXISTS kesmar_pointage (IndexTransaction INTEGER PRIMARY KEY, idRapprochement INTEGER)");
    // A negative value counts in KiB: 65536 KiB make 64 MiB. The setting belongs to this
    // connection and is brought back to 2000 KiB after the commit.
    executer(db, "PRAGMA cache_size = -65536");
    // The write lock is taken at once, so the highest key read next cannot be overtaken by another
    // connection before the commit.
    executer(db, "BEGIN IMMEDIATE");
    sqlite3_stmt *m = nullptr;
    // Keys of deleted rows must not be used again: with 980 as the highest key present and 1000 in
    // sqlite_sequence, new keys start at 1001. Each side needs its COALESCE, because MAX with two
    // arguments returns NULL as soon as one is NULL.
    sqlite3_prepare_v2(db, "SELECT MAX(COALESCE((SELECT MAX(IndexTransaction) FROM Transactions), 0), "
                           "COALESCE((SELECT seq FROM sqlite_sequence WHERE name = 'Transactions'), 0))", -1, &m, nullptr);
    if (sqlite3_step(m) != SQLITE_ROW) throw std::runtime_error(sqlite3_errmsg(db));
    const sqlite3_int64 derniere = sqlite3_column_int64(m, 0);
    sqlite3_finalize(m);
    // Created without IF NOT EXISTS: it is dropped at the end of each pass, so that the next one
    // can create it again.
    executer(db, "CREATE TEMP TABLE kesmar_import_releve (cle INTEGER PRIMARY KEY, date TEXT, details TEXT, type TEXT, montant REAL, "
                 "fitid TEXT)");
    sqlite3_stmt *t = nullptr, *p = nullptr;
    sqlite3_prepare_v2(db, "INSERT INTO temp.kesmar_import_releve VALUES (?, ?, ?, ?, ?, ?)", -1, &t, nullptr);
    // Incremented before each use, so the keys run without a gap from derniere + 1 to derniere +
    // ops.size(). The marking at the end counts on this.
    sqlite3_int64 cle = derniere;
    for (const OperationReleve &op : ops) {
        const QByteArray date = op.date.toUtf8(), details = op.details.toUtf8(), type = TypeOperation(op).toUtf8(),
                         fitid = op.idBanque.toUtf8();
        sqlite3_bind_int64(t, 1, ++cle);
        // Lengths are in bytes of UTF-8, not in characters. SQLITE_TRANSIENT makes SQLite take its
        // own copy, as the buffers die at the end of the iteration.
        sqlite3_bind_text(t, 2, date.constData(), int(date.size()), SQLITE_TRANSIENT);
        sqlite3_bind_text(t, 3, details.constData(), int(details.size()), SQLITE_TRANSIENT);
        sqlite3_bind_text(t, 4, type.constData(), int(type.size()), SQLITE_TRANSIENT);
        sqlite3_bind_double(t, 5, MontantOperation(op));
        sqlite3_bind_text(t, 6, fitid.constData(), int(fitid.size()), SQLITE_TRANSIENT);
        if (sqlite3_step(t) != SQLITE_DONE) throw std::runtime_error(sqlite3_errmsg(db));
        // A statement must be reset before it can be bound and run again. Old values would remain
        // bound, but all six are replaced each time.
        sqlite3_reset(t);
    }
    sqlite3_finalize(t);
    // The keys are given explicitly and in increasing order, so the other two tables can refer to
    // them without reading anything back.
    const QByteArray lignes = QStringLiteral("INSERT INTO Transactions (IndexTransaction, DateTransaction, DetailsTransaction, "
                                             "TypeTransaction, MontantTransaction, idCompte, idCategorie) SELECT cle, date, "
                                             "details, type, montant, %1, NULL FROM temp.kesmar_import_releve ORDER BY cle")
                                  .arg(idCompte)
                                  .toUtf8();
    executer(db, lignes.constData());
    // Two statements in one call: the identifiers are copied first, then the temporary table is
    // dropped. Lines without an identifier are left out, and one already known for this account is
    // ignored.
    const QByteArray tout = QStringLiteral("INSERT OR IGNORE INTO kesmar_releve (idCompte, fitid, IndexTransaction) "
                                           "SELECT %1, fitid, cle FROM temp.kesmar_import_releve WHERE fitid <> '' ORDER BY cle; "
                                           "DROP TABLE temp.kesmar_import_releve")
                                .arg(idCompte)
                                .toUtf8();
    executer(db, tout.constData());
    // The recursive query counts from ?1 to ?2: with derniere = 1000 and 10 000 operations, from
    // 1001 to 11000. The first key comes out before the bound is tested, so ops must hold at least
    // one operation.
    sqlite3_prepare_v2(db, "WITH RECURSIVE k(c) AS (VALUES (?1) UNION ALL SELECT c + 1 FROM k WHERE c < ?2) "
                           "INSERT OR IGNORE INTO kesmar_pointage (IndexTransaction, idRapprochement) SELECT c, NULL FROM k",
                       -1, &p, nullptr);
    sqlite3_bind_int64(p, 1, derniere + 1);
    sqlite3_bind_int64(p, 2, derniere + sqlite3_int64(ops.size()));
    if (sqlite3_step(p) != SQLITE_DONE) throw std::runtime_error(sqlite3_errmsg(db));
    sqlite3_finalize(p);
    // The commit is part of what the caller times, so the cost of writing to disk is counted.
    executer(db, "COMMIT");
    executer(db, "PRAGMA cache_size = -2000");
}

// Copie de travail de l'import (le fichier généré ne change jamais), faite une fois par taille.
QString copieImport(long long n, const QString &chemin, const QString &dossier, const char *sorte) {
    // Remembers the copies made by this process. Later calls get the same file with whatever
    // earlier passes wrote into it, while a file left by a previous run is replaced.
    static std::set<QString> faites;
    const QString copie = QDir(dossier).filePath(QStringLiteral("releve-%1-%2.db").arg(QLatin1String(sorte)).arg(n));
    if (faites.insert(copie).second) {
        // QFile::copy refuses to overwrite, so the old copy goes first. Its journals go with it:
        // SQLite could otherwise apply a leftover one to the new file.
        for (const char *suffixe : {"", "-journal", "-wal", "-shm"}) QFile::remove(copie + QLatin1String(suffixe));
        if (!QFile::copy(chemin, copie)) throw std::runtime_error("copie impossible");
    }
    return copie;
}

}  // namespace

// Nothing is measured here: the benchmarks are only registered and run later, once this function
// has returned. That is why the lambdas capture by value.
void EnregistrerReleve(long long n, const QString &chemin, const QString &dossier, const QString &programmes) {
    const std::string suffixe = "/" + std::to_string(n);
    const QString outil = releves::OutilLecteur(programmes);

    for (const char *format : {"csv", "qif", "ofx"}) {
        const QString fmt = QLatin1String(format);
        const std::string nom = "ApercuReleve" + QString(fmt).toUpper().toStdString() + suffixe;
        benchmark::RegisterBenchmark(nom.c_str(), [=](benchmark::State &st) {
            try {
                // Writing the statement and opening the base come before the loop and are not
                // timed; reading by the child process and comparing are.
                const QString releve = ecrireReleve(lignesReleve(chemin), fmt, dossier);
                Base base(chemin);
                EnregistrerFonctions(base);
                int nouvelles = 0, presentes = 0, refusees = 0;
                for (auto _ : st) {
                    const releves::Releve r = releves::LireReleveIsole(outil, releve, {});
                    const std::vector<ApercuOperation> a = ComparerReleve(base, kCompteMesure, OperationsReleve(r.lignes));
                    // Set back to zero at each iteration, so the counters published below describe
                    // the last one and do not add up.
                    nouvelles = presentes = refusees = 0;
                    // The nested choice yields the counter itself, which is then incremented. Any
                    // status other than new or already present counts as refused, and a single one
                    // fails the measure.
                    for (const ApercuOperation &x : a)
                        (x.statut == StatutReleve::Nouvelle ? nouvelles : x.statut == StatutReleve::DejaPresente ? presentes : refusees)++;
                }
                st.counters["lignes"] = nouvelles + presentes;
                st.counters["presentes"] = presentes;
                if (refusees > 0 || nouvelles + presentes != kLignesReleve) throw std::runtime_error("le relevé n'est pas lu en entier");
                // At least 4 800 of the 5 000 rows must be recognised (5 000 - 200). The margin
                // covers rows dropped for their amount in lignesReleve and those the comparison
                // does not match.
                if (presentes < kLignesReleve / 2 - kLignesReleve / 50)
                    throw std::runtime_error(QStringLiteral("%1 lignes reprises du compte sur %2 reconnues").arg(presentes).arg(kLignesReleve / 2).toStdString());
                if (n >= 1000000) st.counters["cible_ms"] = 1000;
            } catch (const std::exception &e) {
                st.SkipWithError(e.what());
            }
        })->Unit(benchmark::kMillisecond)->UseRealTime();
    }

    // Un relevé CSV valide de 50 Mo est lu par l'enfant en entier : seules ses limites l'arrêtent.
    benchmark::RegisterBenchmark(("LectureReleve50Mo" + suffixe).c_str(), [=](benchmark::State &st) {
        try {
            const QString releve = QDir(dossier).filePath(QStringLiteral("releve-50mo.csv"));
            qint64 octets = 0;
            long long attendues = 0;
            {
                // The block closes the file and frees the source lines before the measure starts.
                const std::vector<LigneSource> source = lignesReleve(chemin);
                QFile f(releve);
                if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) throw std::runtime_error("relevé impossible à écrire");
                octets = f.write("Date;Libellé;Montant\n");
                // Stops at the first line that reaches 52 428 800 bytes, so the file goes past 50
                // MiB by less than one line. The source is cycled through, and the number added to
                // the details makes each line different.
                for (std::size_t i = 0; octets < (qint64(50) << 20); ++i, ++attendues) {
                    const LigneSource &l = source[i % source.size()];
                    octets += f.write((l.date + u';' + QString(l.details).remove(u';') + QStringLiteral(" n° %1;").arg(i) +
                                       montantTexte(l.montant, u',') + u'\n')
                                          .toUtf8());
                }
                if (!f.flush()) throw std::runtime_error("relevé impossible à écrire");
            }
            for (auto _ : st) {
                const releves::Releve r = releves::LireReleveIsole(outil, releve, {});
                // Checked at each reading: a partial one would look fast and make the time
                // meaningless.
                if (static_cast<long long>(r.lignes.size()) != attendues) throw std::runtime_error("le relevé n'est pas lu en entier");
            }
            st.counters["lignes"] = double(attendues);
            st.counters["Mo_fichier"] = double(octets) / (1024.0 * 1024.0);
            QFile::remove(releve);
        } catch (const std::exception &e) {
            st.SkipWithError(e.what());
        }
    })->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1)->Repetitions(1);

    // Un OFX qu'il faut refuser sans faire attendre : <STMTTRNRS> ouvert 20 000 fois, puis
    // 1 Mo de texte sans balise. Lus par l'enfant, comme l'aperçu les lit ; refus attendu.
    for (const bool imbrique : {true, false}) {
        // The name carries the size of the refused input and not n, since these files owe nothing
        // to the data file.
        const char *nom = imbrique ? "RefusReleveOfxImbrique/20000" : "RefusReleveOfxLigneLongue/1048576";
        // A fragment of the message expected from the reader: if that wording changes, this text
        // must follow or the measure fails.
        const QString raison = imbrique ? QStringLiteral("balises imbriquées") : QStringLiteral("texte sans balise");
        benchmark::RegisterBenchmark(nom, [=](benchmark::State &st) {
            try {
                const QString releve = QDir(dossier).filePath(imbrique ? QStringLiteral("releve-imbrique.ofx") : QStringLiteral("releve-ligne.ofx"));
                {
                    QFile f(releve);
                    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) throw std::runtime_error("relevé impossible à écrire");
                    f.write("OFXHEADER:100\nDATA:OFXSGML\nVERSION:102\nSECURITY:NONE\nENCODING:USASCII\nCHARSET:1252\n"
                            "COMPRESSION:NONE\nOLDFILEUID:NONE\nNEWFILEUID:NONE\n\n<OFX>\n<BANKMSGSRSV1>\n");
                    // Either 20 000 openings with no closing, or 1 048 576 "<" characters in a
                    // row, with no ">" before the closing lines.
                    f.write(imbrique ? QByteArray("<STMTTRNRS>\n").repeated(20000) : QByteArray(1 << 20, '<') + '\n');
                    f.write("</BANKMSGSRSV1>\n</OFX>\n");
                    if (!f.flush()) throw std::runtime_error("relevé impossible à écrire");
                }
                for (auto _ : st) {
                    // Only the refusal is caught here. The exception for a statement that was read
                    // after all, and the one for a wrong reason, go to the outer handler, which
                    // marks the measure as failed.
                    try {
                        releves::LireReleveIsole(outil, releve, {});
                        throw std::runtime_error("relevé lu au lieu d'être refusé");
                    } catch (const releves::ErreurReleve &e) {
                        if (!e.texte().contains(raison))
                            throw std::runtime_error("refusé pour une autre raison : " + e.texte().toStdString());
                    }
                }
                st.counters["cible_ms"] = 2000;
                QFile::remove(releve);
            } catch (const std::exception &e) {
                st.SkipWithError(e.what());
            }
        })->Unit(benchmark::kMillisecond)->UseRealTime();
    }

    // 10 000 lignes nouvelles cochées, écrites en une écriture (comparaison refaite dedans).
    // Chaque passe importe d'autres lignes (une autre année, d'autres FITID) : toutes sont nouvelles.
    benchmark::RegisterBenchmark(("ImportReleve" + suffixe).c_str(), [=](benchmark::State &st) {
        try {
            // Its own copy, apart from that of the floor: both are written to, and neither should
            // find the rows of the other.
            Base base(copieImport(n, chemin, dossier, "import"));
            EnregistrerFonctions(base);
            const std::vector<LigneSource> source = lignesReleve(chemin);
            // Static because the library may call this function several times on the same copy.
            // Starting again at 1 would bring back dates and identifiers already imported, and
            // they would no longer be new.
            static int passe = 0;
            std::size_t ecrites = 0;
            for (auto _ : st) {
                const std::vector<OperationReleve> ops = operationsDePasse(source, ++passe);
                // The import needs this preview, but it is prepared before the clock starts, like
                // the list of operations and the ticks, one per operation in the same order.
                const std::vector<ApercuOperation> apercu = ComparerReleve(base, kCompteMesure, ops);
                const std::vector<bool> cochees(ops.size(), true);
                const auto debut = Horloge::now();
                const ResultatImport r = ImporterReleve(base, kCompteMesure, ops, apercu, cochees);
                // Only the call to ImporterReleve is counted. This goes with UseManualTime below,
                // which makes the library take the time given here instead of its own.
                st.SetIterationTime(std::chrono::duration<double>(Horloge::now() - debut).count());
                ecrites = r.ecrites.size();
            }
            // Looks at the last pass only: fewer lines than expected would mean that some were
            // taken for known ones.
            if (ecrites != std::size_t(kLignesReleve)) throw std::runtime_error("toutes les lignes ne sont pas écrites");
            st.counters["lignes"] = double(ecrites);
            if (n >= 1000000) st.counters["rapport_max"] = 1.2;
        } catch (const std::exception &e) {
            st.SkipWithError(e.what());
        }
    })->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(2);

    benchmark::RegisterBenchmark(("ImportReleve.plancher" + suffixe).c_str(), [=](benchmark::State &st) {
        // Declared outside the try block so that the close at the end is reached after a failure
        // too; closing a null handle does nothing.
        sqlite3 *db = nullptr;
        try {
            const QString copie = copieImport(n, chemin, dossier, "plancher");
            if (sqlite3_open_v2(QFile::encodeName(copie).constData(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK)
                throw std::runtime_error("copie illisible");
            const std::vector<LigneSource> source = lignesReleve(chemin);
            // A counter of its own, for its own copy: passes with the same number build the same
            // operations here and in ImportReleve, so the two times compare like with like.
            static int passe = 0;
            for (auto _ : st) {
                const std::vector<OperationReleve> ops = operationsDePasse(source, ++passe);
                const auto debut = Horloge::now();
                ecrireBrut(db, kCompteMesure, ops);
                st.SetIterationTime(std::chrono::duration<double>(Horloge::now() - debut).count());
            }
        } catch (const std::exception &e) {
            st.SkipWithError(e.what());
        }
        sqlite3_close(db);
    })->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(2);
}

}  // namespace kesmar::mesures
