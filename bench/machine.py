"""The machine a benchmark ran on, in one line: cores, processor, memory,
virtualisation as far as it is visible, and the load when it was asked."""
import os
import shutil
import subprocess


def processor():
    """The first processor's model name, family and model, and its flags."""
    fields = {}
    with open("/proc/cpuinfo", encoding="utf-8") as info:
        for line in info:
            if not line.strip():
                break  # the first processor's fields end at a blank line
            key, _, value = (part.strip() for part in line.partition(":"))
            fields.setdefault(key, value)
    name = fields.get("model name", "unknown processor")
    if "cpu family" in fields:
        name += f" (family {fields['cpu family']} model {fields.get('model', '?')})"
    return name, fields.get("flags", "").split()


def virtualisation(flags):
    """'under kvm, in a docker container', or what of it shows."""
    found = {}
    if shutil.which("systemd-detect-virt"):
        for kind in ("vm", "container"):
            answer = subprocess.run(["systemd-detect-virt", f"--{kind}"], capture_output=True,
                                    text=True, check=False)
            if answer.returncode == 0:
                found[kind] = answer.stdout.strip()
    if "vm" not in found and "hypervisor" in flags:
        found["vm"] = "a hypervisor"
    parts = ([f"under {found['vm']}"] if "vm" in found else []) + \
        ([f"in a {found['container']} container"] if "container" in found else [])
    return ", ".join(parts) or "no virtualisation visible"


def machine():
    """Cores (as nproc counts them), processor, memory, virtualisation, load."""
    name, flags = processor()
    cores = subprocess.run(["nproc"], capture_output=True, text=True, check=False).stdout.strip()
    memory = os.sysconf("SC_PAGE_SIZE") * os.sysconf("SC_PHYS_PAGES") / (1 << 30)
    # The program's AVX-512 code needs F, DQ, BW and VL.
    avx512 = all(f"avx512{part}" in flags for part in ("f", "dq", "bw", "vl"))
    vectors = ", AVX2, AVX-512" if avx512 and "avx2" in flags else ", AVX2" if "avx2" in flags else ""
    return (f"{cores} cores (nproc), {name}{vectors}, {memory:.0f} GiB, {virtualisation(flags)}; "
            f"load average {os.getloadavg()[0]:.2f} at the start")
