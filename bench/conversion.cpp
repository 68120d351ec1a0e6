// SPDX-License-Identifier: GPL-3.0-or-later
// Mesures de la conversion d'un ancien fichier, lecteur dans un enfant, à côté de la même
// conversion lue dans le processus même (le plancher) :
//   - le fichier Access d'exemple, lu par libmdb : au plus 50 ms de plus ;
//   - 10 000 et 100 000 transactions (fichiers générés, lus par kesmar-bench-lecteur, qui rend
//     la même réponse que l'enfant de kesmar-base) : au plus 10 % de plus ;
//   - la lecture des relevés d'exemple (OFX, CSV, QIF) : au plus 50 ms de plus.
#include "ajouts.h"
#include "enfant.h"
#include "importMdb.h"
#include "isolement.h"
#include "lecteurs.h"
#include "outil.h"
#include "lectureEnfant.h"
#include "lecteurConversion.h"
#include "sauvegarde.h"

#include <QDir>
#include <QFile>

#include <benchmark/benchmark.h>

#include <stdexcept>
#include <string>

namespace kesmar::mesures {

namespace {

// Runs the body of a measure and turns a thrown error into SkipWithError, so that one failed
// measure is reported under its own name and the others still run. The first three types carry
// their text in phrase, hence one handler each. An exception outside these four types passes
// through.
template <class F>
void proteger(benchmark::State &st, F &&f) {
    try {
        f();
    } catch (const Refus &r) {
        st.SkipWithError(r.phrase().toStdString().c_str());
    } catch (const outil::ErreurCommande &c) {
        st.SkipWithError(c.phrase.toStdString().c_str());
    } catch (const releves::ErreurReleve &e) {
        st.SkipWithError(e.phrase().toStdString().c_str());
    } catch (const std::exception &e) {
        st.SkipWithError(e.what());
    }
}

// Compares the count only, not the contents. The exception it throws ends in the last handler of
// proteger, so it must be called inside that wrapper.
void verifier(const outil::AncienneBase &a, std::size_t attendues) {
    if (a.transactions.size() != attendues) throw std::runtime_error("pas le même nombre de transactions");
}

}  // namespace

// n must be the exact number of transactions in chemin: it names the measures and is also the
// count checked on each pass.
void EnregistrerConversion(long long n, const QString &chemin, const QString &dossier, const QString &programmes) {
    // Au-delà, chaque passe dure des secondes : 100 000 suffit à voir le coût de la réponse.
    if (n > 100000) return;
    const std::string suffixe = "/" + std::to_string(n);
    // Both conversion measures write to this path, for instance conversion-10000.db, so each one
    // removes it before a pass and again at its end.
    const QString cible = QDir(dossier).filePath(QStringLiteral("conversion-%1.db").arg(n));
    const QString lecteur = QDir(programmes).filePath(QStringLiteral("kesmar-bench-lecteur"));
    const auto n_ = static_cast<std::size_t>(n);

    // The lambda captures by copy because the benchmark runs after this function has returned,
    // when its locals are gone.
    benchmark::RegisterBenchmark(("Conversion" + suffixe).c_str(), [=](benchmark::State &st) {
        proteger(st, [&] {
            for (auto _ : st) {
                // The removal is inside the timed loop, here and in the floor alike, so its cost
                // weighs on both sides of the comparison.
                RetirerFichierBase(cible);
                enfant::Enfant e(lecteur, {chemin}, chemin);
                enfant::Resultat r = e.Executer();
                // The child's outcome is checked before its output is decoded, so a failed read
                // reports the child's own message.
                if (!r.reussi()) throw std::runtime_error(r.message.toStdString());
                const auto a = outil::DecoderAncienneBase(r.sortie);
                if (!a) throw std::runtime_error("réponse mal formée");
                verifier(*a, n_);
                outil::EcrireNouvelleBase(*a, cible);
            }
            // Publishes the limit next to the timing: 1.10 is the floor plus 10 %. It is set after
            // the loop, so a pass that throws leaves it out.
            st.counters["rapport_max"] = 1.10;
        });
        // Outside proteger, so the file is also removed after an error caught there.
        RetirerFichierBase(cible);
    })->Unit(benchmark::kMillisecond)->UseRealTime();

    // Same removal, count check and write as above, but the read happens in this process: the gap
    // is the cost of the child and of decoding its answer.
    benchmark::RegisterBenchmark(("Conversion.plancher" + suffixe).c_str(), [=](benchmark::State &st) {
        proteger(st, [&] {
            for (auto _ : st) {
                RetirerFichierBase(cible);
                const outil::AncienneBase a = LireCommeAncienne(chemin);
                verifier(a, n_);
                outil::EcrireNouvelleBase(a, cible);
            }
        });
        RetirerFichierBase(cible);
    })->Unit(benchmark::kMillisecond)->UseRealTime();

    // Le fichier d'exemple, une fois (il ne dépend pas de N).
    if (n != 10000) return;
    const QString exemple = QStringLiteral(KESMAR_FIXTURES "/Transactions.mdb");
    const QString cibleExemple = QDir(dossier).filePath(QStringLiteral("conversion-exemple.db"));
    benchmark::RegisterBenchmark("ConversionExemple/14", [=](benchmark::State &st) {
        proteger(st, [&] {
            for (auto _ : st) {
                RetirerFichierBase(cibleExemple);
                outil::EcrireNouvelleBase(outil::LireAncienneBaseDansEnfant(exemple), cibleExemple);
            }
            // A fixed allowance in milliseconds here, where the generated files use a ratio.
            st.counters["surcout_max_ms"] = 50;
        });
        RetirerFichierBase(cibleExemple);
    })->Unit(benchmark::kMillisecond)->UseRealTime();
    benchmark::RegisterBenchmark("ConversionExemple.plancher/14", [=](benchmark::State &st) {
        proteger(st, [&] {
            for (auto _ : st) {
                RetirerFichierBase(cibleExemple);
                outil::EcrireNouvelleBase(outil::LireAncienneBase(exemple), cibleExemple);
            }
        });
        RetirerFichierBase(cibleExemple);
    })->Unit(benchmark::kMillisecond)->UseRealTime();
}

void EnregistrerLectureReleves(const QString &programmes) {
    const QString outil = releves::OutilLecteur(programmes);
    // N : les lignes du relevé.
    for (const auto &[base, nom] : {std::pair{"LectureReleveOfx", "novembre-v2.ofx"}, std::pair{"LectureReleveCsv", "octobre-latin1.csv"},
                                    std::pair{"LectureReleveQif", "octobre.qif"}}) {
        const QString chemin = QStringLiteral(KESMAR_FIXTURES "/releves/") + QLatin1String(nom);
        std::size_t lignes = 0;
        // Read once at registration, because the line count is part of the measure's name. On
        // ErreurReleve the count stays 0 and the measures are still registered, with the suffix
        // /0; if the floor's read throws again, proteger reports it.
        try {
            lignes = releves::LireReleve(chemin, {}).lignes.size();
        } catch (const releves::ErreurReleve &) {
        }
        const std::string suffixe = "/" + std::to_string(lignes);
        benchmark::RegisterBenchmark((std::string(base) + suffixe).c_str(), [=](benchmark::State &st) {
            proteger(st, [&] {
                // Each pass must find the count read at registration, so an incomplete answer from
                // the child cannot pass for a fast one.
                for (auto _ : st)
                    if (releves::LireReleveIsole(outil, chemin, {}).lignes.size() != lignes)
                        throw std::runtime_error("pas le même nombre de lignes");
                st.counters["surcout_max_ms"] = 50;
            });
        })->Unit(benchmark::kMillisecond)->UseRealTime();
        benchmark::RegisterBenchmark((std::string(base) + ".plancher" + suffixe).c_str(), [=](benchmark::State &st) {
            proteger(st, [&] {
                for (auto _ : st)
                    if (releves::LireReleve(chemin, {}).lignes.size() != lignes) throw std::runtime_error("pas le même nombre de lignes");
            });
        })->Unit(benchmark::kMillisecond)->UseRealTime();
    }
}

}  // namespace kesmar::mesures
